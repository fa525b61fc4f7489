import { titledPage } from '@/components/TitledPage';

export default titledPage('站长指南');
