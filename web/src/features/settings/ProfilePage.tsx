import { titledPage } from '@/components/TitledPage';

export default titledPage('个人资料');
