import { titledPage } from '@/components/TitledPage';

export default titledPage('小区设置');
